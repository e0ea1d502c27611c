// Screens loaded on first use: each area of the page is its own script file, fetched from the
// app origin the first time one of its routes opens, so the first screen loads only its own.

import { lazy, Suspense, type ComponentType, type ReactElement } from "react";

type Screens = Record<string, ComponentType>;

/**
 * The screens of one area, each as an element that loads the area's file on first render.
 * The file is requested once per area, whichever of its screens comes first.
 */
export function areaScreens<M extends Screens>(load: () => Promise<M>) {
  let pending: Promise<M> | null = null;
  const area = () => (pending ??= load());
  const made = new Map<keyof M, ReactElement>();
  return (name: keyof M): ReactElement => {
    let element = made.get(name);
    if (!element) {
      const Screen: ComponentType = lazy(() => area().then((m) => ({ default: m[name] as ComponentType })));
      element = (
        <Suspense fallback={null}>
          <Screen />
        </Suspense>
      );
      made.set(name, element);
    }
    return element;
  };
}

export const accountScreen = areaScreens(() => import("./areas/account"));
export const browseScreen = areaScreens(() => import("./areas/browse"));
export const detailScreen = areaScreens(() => import("./areas/detail"));
export const frameScreen = areaScreens(() => import("./areas/frame"));
export const liveScreen = areaScreens(() => import("./areas/live"));
export const mediaSourcesScreen = areaScreens(() => import("./areas/mediaSources"));
export const playerScreen = areaScreens(() => import("./areas/player"));
export const settingsScreen = areaScreens(() => import("./areas/settings"));
