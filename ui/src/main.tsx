import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import App from "./App";
import { installKeyBlocker } from "./shared/keyBlocker";
import "./styles.css";

installKeyBlocker();

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
