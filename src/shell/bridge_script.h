// The script the shell injects into the page at document start: the page's only way to
// reach native code (`window.__BRIVANTA__`), and the link-click rule of the opener.
#pragma once

#include <string_view>

namespace brivanta::shell {

inline constexpr std::string_view kBridgeScript = R"JS((function () {
  'use strict';
  if (window.__BRIVANTA__) return;
  var handlers = window.webkit && window.webkit.messageHandlers;
  var port = handlers && handlers.brivanta;
  var callbacks = new Map();
  var nextCallback = 1;

  // Arguments nested deeper than the native reader's limit (128) are refused here, before the
  // message is copied out of the page: copying a very deep value can take many seconds.
  function nestedTooDeep(value) {
    var open = [[value, 1]], budget = 1000000;
    while (open.length && budget-- > 0) {
      var top = open.pop(), v = top[0], depth = top[1];
      if (v === null || typeof v !== 'object') continue;
      if (depth > 128) return true;
      var keys = Object.keys(v);
      for (var i = 0; i < keys.length; i++) open.push([v[keys[i]], depth + 1]);
    }
    return false;
  }

  function invoke(cmd, args) {
    if (!port) return Promise.reject('Native bridge unavailable');
    var message = { cmd: String(cmd), args: args === undefined ? {} : args };
    if (nestedTooDeep(message)) return Promise.reject('Malformed bridge call');
    // The call crosses as JSON text: a string is copied to the native side as it is, where an
    // object would be rebuilt there and turned into text again.
    var text;
    try { text = JSON.stringify(message); } catch (_) { return Promise.reject('Malformed bridge call'); }
    return port.postMessage(text).then(function (text) {
      var answer = JSON.parse(text);
      if (Object.prototype.hasOwnProperty.call(answer, 'err')) throw answer.err;
      return answer.ok;
    }, function (e) {
      throw (e && e.message) ? e.message : String(e);
    });
  }

  function registerCallback(fn) {
    var id = nextCallback++;
    callbacks.set(id, fn);
    return id;
  }

  function unregisterCallback(id) { callbacks.delete(id); }

  // Called by native code: deliver one event to the listeners [[eventId, callbackId], ...].
  function dispatch(pairs, event, payload) {
    for (var i = 0; i < pairs.length; i++) {
      var fn = callbacks.get(pairs[i][1]);
      if (!fn) continue;
      try { fn({ event: event, id: pairs[i][0], payload: payload }); }
      catch (e) { console.error('[Brivanta] event handler failed', e); }
    }
  }

  Object.defineProperty(window, '__BRIVANTA__', {
    value: Object.freeze({ invoke: invoke, registerCallback: registerCallback,
                           unregisterCallback: unregisterCallback, __dispatch: dispatch }),
    writable: false, configurable: false
  });

  // Links meant for a new browsing context open in the system's handler instead.
  document.addEventListener('click', function (e) {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    var a = e.target && e.target.closest ? e.target.closest('a') : null;
    if (!a || !a.href) return;
    if (!(a.target === '_blank' || e.ctrlKey || e.shiftKey)) return;
    var url;
    try { url = new URL(a.href, window.location.href); } catch (_) { return; }
    if (['http:', 'https:', 'mailto:', 'tel:'].indexOf(url.protocol) < 0) return;
    e.preventDefault();
    invoke('plugin:opener|open_url', { url: url.href });
  });
})();
)JS";

}  // namespace brivanta::shell
