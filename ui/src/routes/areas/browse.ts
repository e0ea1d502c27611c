// The browsing screens: home, discover, catalogue rows and search.
export { CatalogScreen } from "../../features/browse/CatalogScreen";
export { DiscoverScreen } from "../../features/browse/DiscoverScreen";
export { HomeScreen } from "../../features/browse/HomeScreen";
export { SearchScreen } from "../../features/browse/SearchScreen";
