// The script the shell injects into the page at document start: the page's only way to
// reach native code (`window.__BRIVANTA__`), and the link-click rule of the opener.
#pragma once

#include <string_view>

namespace brivanta::shell {

// A call runs from invoke through the depth check and JSON.stringify to send, which posts the text
// and unwraps the envelope. The held tag is spliced in before the closing brace of a copy, so the
// cache key stays the plain call text. Each tagged or kept answer is stored anew, which restarts
// its timer and moves it to the end of the Map; eviction therefore drops the entry answered
// longest ago. For events, the number from registerCallback is what the page passes as the listen
// handler, and dispatch finds the function by it, skipping numbers already unregistered.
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

  // Answers the native side wrote as text come with a tag (a digest of the text). The last such
  // answer of each call (command and arguments) is kept for a while, and the same call names
  // its tag: an unchanged answer then comes back as {"kept": tag} and the kept value is
  // answered again, so a list of many megabytes that did not change is neither sent nor
  // parsed again. Kept values are shared by every caller of that call: callers read them and
  // never change them.
  var kept = new Map();
  var KEPT_MAX = 4;
  var KEPT_MS = 10 * 60 * 1000;
  // Texts this long are parsed in a task of their own, after the task that received them.
  var PARSE_APART = 1 << 20;

  function forget(key) {
    var entry = kept.get(key);
    if (!entry) return;
    clearTimeout(entry.timer);
    kept.delete(key);
  }

  function keep(key, tag, value) {
    forget(key);
    while (kept.size >= KEPT_MAX) forget(kept.keys().next().value);
    kept.set(key, { tag: tag, value: value, timer: setTimeout(function () { forget(key); }, KEPT_MS) });
  }

  function parseAnswer(text) {
    if (text.length < PARSE_APART) return JSON.parse(text);
    return new Promise(function (resolve, reject) {
      setTimeout(function () {
        try { resolve(JSON.parse(text)); } catch (e) { reject(e); }
      }, 0);
    });
  }

  // `call` is the call's JSON text, which is also the key its answer is kept under.
  function send(call, held) {
    var text = held ? call.slice(0, -1) + ',"held":' + JSON.stringify(held.tag) + '}' : call;
    return port.postMessage(text).then(parseAnswer, function (e) {
      throw (e && e.message) ? e.message : String(e);
    }).then(function (answer) {
      if (Object.prototype.hasOwnProperty.call(answer, 'err')) throw answer.err;
      if (Object.prototype.hasOwnProperty.call(answer, 'kept')) {
        var entry = kept.get(call);
        if (entry && entry.tag === answer.kept) {
          keep(call, entry.tag, entry.value);
          return entry.value;
        }
        // The kept value went meanwhile: ask for the answer itself.
        return send(call, null);
      }
      if (typeof answer.tag === 'string') keep(call, answer.tag, answer.ok);
      else forget(call);
      return answer.ok;
    });
  }

  function invoke(cmd, args) {
    if (!port) return Promise.reject('Native bridge unavailable');
    var message = { cmd: String(cmd), args: args === undefined ? {} : args };
    if (nestedTooDeep(message)) return Promise.reject('Malformed bridge call');
    // The call crosses as JSON text: a string is copied to the native side as it is, where an
    // object would be rebuilt there and turned into text again.
    var call;
    try { call = JSON.stringify(message); } catch (_) { return Promise.reject('Malformed bridge call'); }
    return send(call, kept.get(call) || null);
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
