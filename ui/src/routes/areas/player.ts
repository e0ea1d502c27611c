// The player screen and the player's own window.
export { PlayerScreen } from "../../features/player/PlayerScreen";
export { PlayerWindowScreen } from "../../features/player/PlayerWindowScreen";
