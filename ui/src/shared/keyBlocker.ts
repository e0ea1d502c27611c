// Keeps the web view's developer-tool keys from doing anything.

export interface KeyLike {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

export function isDeveloperKey(e: KeyLike): boolean {
  const key = (e.key ?? "").toLowerCase();
  if (key === "f12") return true;
  const ctrlOrMeta = e.ctrlKey || e.metaKey;
  if (ctrlOrMeta && e.shiftKey && (key === "i" || key === "j" || key === "c")) return true;
  if (ctrlOrMeta && key === "u" && !e.altKey) return true;
  if (e.metaKey && e.altKey && (key === "i" || key === "j" || key === "c" || key === "u")) return true;
  return false;
}

let installed = false;

/** Installs the filter on the document, in the capture phase, once. */
export function installKeyBlocker(doc: Document = document): void {
  if (installed) return;
  installed = true;
  doc.addEventListener(
    "keydown",
    (e) => {
      if (!isDeveloperKey(e)) return;
      e.preventDefault();
      e.stopPropagation();
    },
    true,
  );
}
