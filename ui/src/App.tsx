// The root component: global behaviours, then the route table, inside the hash router.

import { useCallback, useEffect } from "react";
import { HashRouter } from "react-router-dom";
import { errorText } from "./shared/bridge";
import { AppContextMenu } from "./shared/components/AppContextMenu";
import { AppearanceEnforcer } from "./shared/components/AppearanceEnforcer";
import { DeepLinkHandler } from "./shared/components/DeepLinkHandler";
import { ToastHost } from "./shared/components/ToastHost";
import { UpdatePrompt } from "./features/update/UpdatePrompt";
import { ensurePlaylistImportListener } from "./features/playlists/playlistImport";
import { AppRoutes } from "./routes/AppRoutes";
import { ROUTER_FUTURE } from "./shared/routing";

export default function App() {
  useEffect(() => {
    ensurePlaylistImportListener().catch((e: unknown) =>
      console.warn("[Brivanta] playlist import listener failed", errorText(e)),
    );
  }, []);

  // The page is ready for outside events once it listens for deep links and has taken in the
  // links of its own start (tests wait for it).
  const onListening = useCallback(() => {
    document.body.dataset.ready = "1";
  }, []);

  return (
    <HashRouter future={ROUTER_FUTURE}>
      <AppearanceEnforcer />
      <AppContextMenu />
      <UpdatePrompt />
      <DeepLinkHandler onListening={onListening} />
      <ToastHost />
      <AppRoutes />
    </HashRouter>
  );
}
