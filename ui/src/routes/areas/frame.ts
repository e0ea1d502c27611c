// The frame around every browsing screen (header, navigation, profile chip).
export { MainLayout } from "../MainLayout";
