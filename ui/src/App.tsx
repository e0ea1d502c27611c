// The root component: global behaviours, then the route table, inside the hash router.

import { useCallback, useEffect } from "react";
import { HashRouter } from "react-router-dom";
import { errorText } from "./bridge";
import { AppContextMenu } from "./components/AppContextMenu";
import { AppearanceEnforcer } from "./components/AppearanceEnforcer";
import { DeepLinkHandler } from "./components/DeepLinkHandler";
import { ToastHost } from "./components/ToastHost";
import { UpdatePrompt } from "./components/UpdatePrompt";
import { ensurePlaylistImportListener } from "./core/playlistImport";
import { AppRoutes } from "./routes/AppRoutes";

export default function App() {
  useEffect(() => {
    ensurePlaylistImportListener().catch((e: unknown) =>
      console.warn("[Brivanta] playlist import listener failed", errorText(e)),
    );
  }, []);

  // The page is ready for outside events once it listens for deep links (tests wait for it).
  const onListening = useCallback(() => {
    document.body.dataset.ready = "1";
  }, []);

  return (
    <HashRouter future={{ v7_startTransition: true, v7_relativeSplatPath: true }}>
      <AppearanceEnforcer />
      <AppContextMenu />
      <UpdatePrompt />
      <DeepLinkHandler onListening={onListening} />
      <ToastHost />
      <AppRoutes />
    </HashRouter>
  );
}
