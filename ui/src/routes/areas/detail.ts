// A title's page and the list of its sources.
export { DetailScreen } from "../../features/detail/DetailScreen";
export { SourcesScreen } from "../../features/streams/SourcesScreen";
