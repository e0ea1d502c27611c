// Draws React elements into the test's document (files that run under happy-dom) and settles
// their effects, for tests of hooks and components that need a mounted tree.

import { act, type ReactElement } from "react";
import { createRoot, type Root } from "react-dom/client";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export interface Drawn {
  container: HTMLElement;
  /** Draws `element` in place of what was drawn, and settles its effects. */
  redraw(element: ReactElement): Promise<void>;
  /** Removes the tree, running every cleanup. */
  unmount(): Promise<void>;
}

export async function draw(element: ReactElement): Promise<Drawn> {
  const container = document.createElement("div");
  document.body.appendChild(container);
  const root: Root = createRoot(container);
  await act(async () => root.render(element));
  return {
    container,
    redraw: (next) => act(async () => root.render(next)),
    unmount: async () => {
      await act(async () => root.unmount());
      container.remove();
    },
  };
}

/** Lets pending promise callbacks and React's updates run. */
export async function settle(rounds = 5): Promise<void> {
  for (let i = 0; i < rounds; i++) await act(async () => new Promise<void>((r) => setTimeout(r, 0)));
}
