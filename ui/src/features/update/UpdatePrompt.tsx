// Placeholder for the update prompt, a root component that comes with the updater's page
// work; it draws nothing until then.

export function UpdatePrompt() {
  return null;
}
