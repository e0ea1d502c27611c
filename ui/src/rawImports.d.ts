// Files imported as text ("?raw", a Vite feature), as the style sheet check reads it.
declare module "*.css?raw" {
  const text: string;
  export default text;
}
