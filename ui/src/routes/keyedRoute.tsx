// A screen whose route names what it shows (a title id, a row id) is drawn anew for each:
// when the route's parameters change, the screen of the previous one ends with its state, and
// the leases its work took lapse, before the next one starts. A screen that shows the profile's
// own things (its rows, its watchlist, its titles' state) is drawn anew when another profile
// comes in, so nothing the previous profile read or was loading stays on it.

import { Fragment, type ReactElement } from "react";
import { useParams } from "react-router-dom";
import { useProfileId } from "../shared/useProfile";

/** One key per set of route parameters, whatever order they are listed in. */
export function paramsKey(params: Readonly<Record<string, string | undefined>>): string {
  return JSON.stringify(Object.entries(params).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)));
}

function KeyedByParams({ screen }: { screen: ReactElement }) {
  const params = useParams();
  const profile = useProfileId();
  return <Fragment key={`${profile ?? ""}|${paramsKey(params)}`}>{screen}</Fragment>;
}

function KeyedByProfile({ screen }: { screen: ReactElement }) {
  const profile = useProfileId();
  return <Fragment key={profile ?? ""}>{screen}</Fragment>;
}

/** The route element for `screen`, drawn anew whenever the route's parameters or the profile change. */
export function keyedByParams(screen: ReactElement): ReactElement {
  return <KeyedByParams screen={screen} />;
}

/** The route element for `screen`, drawn anew whenever another profile (or none) is in use. */
export function keyedByProfile(screen: ReactElement): ReactElement {
  return <KeyedByProfile screen={screen} />;
}
