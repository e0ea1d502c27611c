// What the page tests of the sources screen and of the player's source switcher share: stream
// items as an add-on answers them (one ready link and two magnets that need debrid), the
// debrid link of the first magnet, a native side whose debrid resolves wait for the test,
// and a probe of the router's place. Tests only.

import { useLocation, useNavigate, type NavigateFunction } from "react-router-dom";
import { deferred, type Deferred } from "../../shared/testing/deferred";
import type { FakeBridge } from "../../shared/testing/fakeBridge";
import type { DebridResolveResult, StreamItemDto } from "./streams";

/** A stream item of the add-on "Torrentio" named `id`, without a link and not playable unless `over` says so. */
export function streamItem(id: string, over: Partial<StreamItemDto>): StreamItemDto {
  return {
    id, name: id, title: null, description: null, playUrl: null, infoHash: null, fileIdx: null, fileName: null, sizeBytes: null,
    playable: false, needsDebrid: false, trackers: [], externalUrl: null, provider: "Torrentio", candidates: [], headers: null, ...over,
  };
}

/** "ready" plays http://h/ready.mp4; "m1" (info hash "aaa") and "m2" ("bbb") need debrid. */
export const READY_AND_MAGNETS: StreamItemDto[] = [
  streamItem("ready", { playUrl: "http://h/ready.mp4", playable: true }),
  streamItem("m1", { needsDebrid: true, infoHash: "aaa" }),
  streamItem("m2", { needsDebrid: true, infoHash: "bbb" }),
];

/** The cached TorBox link of "m1". */
export const M1_LINK: DebridResolveResult = { playUrl: "http://cdn/m1.mkv", resolver: "torbox", fileName: null, torrentId: null, fileId: null, cached: true };

/** Makes each debrid_resolve of `native` wait on a promise of its own; answers those promises, in the order asked, for the test to settle. */
export function holdDebridResolves(native: FakeBridge): Deferred<DebridResolveResult>[] {
  const links: Deferred<DebridResolveResult>[] = [];
  native.on("debrid_resolve", () => {
    links.push(deferred<DebridResolveResult>());
    return links[links.length - 1].promise;
  });
  return links;
}

export interface RouteProbe {
  /** Draw it inside the router: it keeps `here` and `steer` current. */
  Where: () => null;
  /** The router's path and query. */
  here: string;
  /** Navigates as the page does. */
  steer: NavigateFunction;
  /** The query parameter `name` of `here`. */
  param(name: string): string | null;
}

export function routeProbe(): RouteProbe {
  const probe: RouteProbe = {
    Where() {
      const location = useLocation();
      probe.steer = useNavigate();
      probe.here = location.pathname + location.search;
      return null;
    },
    here: "",
    steer: () => {
      throw new Error("the probe is not drawn");
    },
    param: (name) => new URLSearchParams(probe.here.split("?")[1] ?? "").get(name),
  };
  return probe;
}
