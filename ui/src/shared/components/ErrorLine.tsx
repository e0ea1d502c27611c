// The red line a screen shows a failure in, read out as an alert.

import type { ReactNode } from "react";

export function ErrorLine({ children }: { children: ReactNode }) {
  return (
    <div className="error-line" role="alert">
      {children}
    </div>
  );
}
