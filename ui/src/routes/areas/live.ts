// The live TV screen.
export { LiveScreen } from "../../features/live/LiveScreen";
