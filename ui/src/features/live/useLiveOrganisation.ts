// The live TV screen's organisation: the favourite and hidden lists as shown (the stored view
// first, then the store's pull unless the user changed something meanwhile), each change shown
// at once and replaced by the store's answer, the store's note, the category and channel orders
// from the live sort (A–Z for this visit), and the recent categories (a category chosen before
// the stored ones are read joins them when they are).

import { useCallback, useRef, useState } from "react";
import { Subject } from "../../shared/subject";
import { change as changeOrg, currentNote, isEmptyView, pull as pullOrg, readView as readOrgView, subscribeNote } from "./liveOrgStore";
import { emptyOrgView, HIDDEN_VIEW, recordRecent, UNGROUPED_VIEW, type OrgView, type SortOrder } from "./liveRules";
import { orderOf, readLiveSort, readRecent, writeRecent } from "./liveSettings";

export interface LiveOrganisation {
  view: OrgView;
  changeView: (next: OrgView | null) => void;
  note: string;
  categoryOrder: SortOrder;
  channelOrder: SortOrder;
  toggleChannelOrder: () => void;
  recent: string[];
  remember: (name: string) => void;
  /** Reads the organisation, the live sort and the recent list, then pulls; answers the stop. */
  start: () => () => void;
}

export function useLiveOrganisation(): LiveOrganisation {
  const [view, setView] = useState<OrgView>(emptyOrgView());
  // One subject per start (the screen while it shows), one per organisation change: a change
  // lapses the leases of the reads begun before it and of the changes made before it.
  const [runs] = useState(() => new Subject());
  const [changes] = useState(() => new Subject());
  const [note, setNote] = useState("");
  const [categoryOrder, setCategoryOrder] = useState<SortOrder>("source");
  const [channelOrder, setChannelOrder] = useState<SortOrder>("source");
  const azPressed = useRef(false);
  const [recent, setRecent] = useState<string[]>([]);
  // Categories chosen (or named by the address) before the stored recent list was read: they
  // are recorded against the stored list once it is, never in place of it.
  const recentRead = useRef(false);
  const chosenEarly = useRef<string[]>([]);

  const start = useCallback(() => {
    const run = runs.renew();
    // The note as the store holds it now (another screen may have pulled first), then each change.
    setNote(currentNote());
    const offNote = subscribeNote(run.bind(setNote));
    const unchanged = changes.lease();
    void (async () => {
      const [orgView, sort, rec] = await run.guard(Promise.all([readOrgView().catch(() => null), readLiveSort(), readRecent()]));
      if (orgView && unchanged.live) setView(orgView);
      if (!azPressed.current) {
        setCategoryOrder(orderOf(sort.categories));
        setChannelOrder(orderOf(sort.channels));
      }
      if (!recentRead.current) {
        recentRead.current = true;
        const early = chosenEarly.current;
        chosenEarly.current = [];
        const merged = early.reduce(recordRecent, rec);
        setRecent(merged);
        if (early.length > 0) writeRecent(merged);
      }
      const pulled = await run.guard(pullOrg().catch(() => null));
      if (!pulled || !unchanged.live) return;
      setView((current) => (isEmptyView(pulled) && !isEmptyView(current) ? current : pulled));
    })();
    return () => {
      runs.end();
      offNote();
    };
  }, [runs, changes]);

  const remember = useCallback((name: string) => {
    if (name === HIDDEN_VIEW || name === UNGROUPED_VIEW) return;
    if (!recentRead.current) {
      chosenEarly.current.push(name);
      setRecent((r) => recordRecent(r, name));
      return;
    }
    setRecent((r) => {
      const next = recordRecent(r, name);
      writeRecent(next);
      return next;
    });
  }, []);

  const changeView = (next: OrgView | null) => {
    if (!next) return;
    const mine = changes.renew();
    setView(next);
    // The store keeps the change whatever happens; its answer shows only while it is the latest
    // change of a screen still shown.
    runs.lease().guard(mine.guard(changeOrg(next))).then(setView, () => undefined);
  };

  const toggleChannelOrder = () => {
    azPressed.current = true;
    setChannelOrder((o) => (o === "az" ? "source" : "az"));
  };

  return { view, changeView, note, categoryOrder, channelOrder, toggleChannelOrder, recent, remember, start };
}
