// A screen whose route names what it shows (a title id, a row id) is drawn anew for each:
// when the route's parameters change, the screen of the previous one ends with its state, and
// the leases its work took lapse, before the next one starts.

import { Fragment, type ReactElement } from "react";
import { useParams } from "react-router-dom";

/** One key per set of route parameters, whatever order they are listed in. */
export function paramsKey(params: Readonly<Record<string, string | undefined>>): string {
  return JSON.stringify(Object.entries(params).sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)));
}

function KeyedByParams({ screen }: { screen: ReactElement }) {
  const params = useParams();
  return <Fragment key={paramsKey(params)}>{screen}</Fragment>;
}

/** The route element for `screen`, drawn anew whenever the route's parameters change. */
export function keyedByParams(screen: ReactElement): ReactElement {
  return <KeyedByParams screen={screen} />;
}
