// The frame around the sign-in, profile and device screens: the brand on top, the screen
// (or the matched route) below.

import type { ReactNode } from "react";
import { Outlet } from "react-router-dom";
import { BrandLogo } from "./Brand";

export function AuthFrame({ children }: { children?: ReactNode }) {
  return (
    <div className="auth-frame">
      <header className="auth-frame__header">
        <BrandLogo />
      </header>
      <main className="auth-frame__body">{children ?? <Outlet />}</main>
    </div>
  );
}
