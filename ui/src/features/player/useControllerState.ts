// The player controller's state as a component reads it: drawn again on every change.

import { useEffect, useState } from "react";
import { playerController, type ControllerState } from "./controller";

export function useControllerState(): ControllerState {
  const controller = playerController();
  const [state, setState] = useState(controller.getState());
  useEffect(() => {
    void controller.init().catch(() => undefined);
    return controller.subscribe(setState);
  }, [controller]);
  return state;
}
