// The media-source screens: resolvers, add-ons, playlists, metadata and the source check.
export { AddonsScreen } from "../../features/mediaSources/AddonsScreen";
export { MetadataScreen } from "../../features/mediaSources/MetadataScreen";
export { MediaSourcesHub } from "../../features/mediaSources/MediaSourcesHub";
export { PlaylistsScreen } from "../../features/mediaSources/PlaylistsScreen";
export { ResolversScreen } from "../../features/mediaSources/ResolversScreen";
export { SourceCheckScreen } from "../../features/mediaSources/SourceCheckScreen";
