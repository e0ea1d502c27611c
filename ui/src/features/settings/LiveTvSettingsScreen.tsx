// Live TV settings (route "/settings/live-tv"): the profile's favourite and hidden lists of
// the Primary playlist, kept by the live organisation store, and this device's live sort.

import { useEffect, useRef, useState } from "react";
import { useNavigate } from "react-router-dom";
import { errorText } from "../../shared/bridge";
import { ErrorLine } from "../../shared/components/ErrorLine";
import { SettingsBackLink } from "../../shared/components/SettingsBackLink";
import { readDeviceRecord, writeDeviceRecord, type LiveSortRecord } from "../../shared/prefs";
import { profileLease } from "../../shared/session";
import { Subject, type Lease } from "../../shared/subject";
import { useProfileId } from "../../shared/useProfile";
import { useSubject } from "../../shared/useSubject";
import { loadChannelList, type LiveChannel } from "../live/channelList";
import { change, currentNote, pull, subscribeNote, type LiveView } from "../live/liveOrgStore";
import { searchChannels, toggleFavoriteChannel, toggleHiddenChannel } from "../live/liveRails";
import { checkPlayGate } from "../streams/playGate";
import { SelectField } from "./controls";
import { forgetHeldFailures, useRecordWrites } from "./useStoredRecord";

export const LIVE_SORTS = [
  { value: "source", label: "Playlist order" },
  { value: "az", label: "A–Z" },
];

const sortValue = (value: string) => (value === "az" ? "az" : "source");

function NameList({ title, names, empty, onRemove }: { title: string; names: string[]; empty: string; onRemove: (name: string) => void }) {
  return (
    <section className="settings-section">
      <h2>{title}</h2>
      {names.length === 0 ? (
        <p className="muted">{empty}</p>
      ) : (
        <ul className="settings-list">
          {names.map((name) => (
            <li key={name}>
              <span>{name}</span>{" "}
              <button type="button" className="btn" onClick={() => onRemove(name)}>
                Remove
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}

export function LiveTvSettingsScreen() {
  const navigate = useNavigate();
  const profileId = useProfileId();
  const screen = useSubject(profileId);
  const [changes] = useState(() => new Subject());
  const [view, setView] = useState<LiveView | null>(null);
  // The newest view shown: a change builds on it, also when pressed again before a redraw.
  const viewRef = useRef<LiveView | null>(null);
  // The profile the shown view was read for: the store changes the lists of the profile in
  // use, so a view read for another profile is never handed to it.
  const viewProfile = useRef<Lease | null>(null);
  const showView = (next: LiveView | null) => {
    viewRef.current = next;
    setView(next);
  };
  const [sort, setSort] = useState<LiveSortRecord | null>(null);
  const [channels, setChannels] = useState<LiveChannel[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [note, setNote] = useState(currentNote());
  const [search, setSearch] = useState("");
  // The view and the sort record share the error line; each one's failure stays until a write
  // of it is stored, and its stored write never takes off the other's or the load's.
  const viewWritten = useRecordWrites(setError);
  const sortWritten = useRecordWrites(setError);

  useEffect(() => {
    setNote(currentNote());
    return subscribeNote(setNote);
  }, []);

  useEffect(() => {
    const lease = screen.lease();
    setLoading(true);
    showView(null);
    setSort(null);
    setChannels([]);
    setError(null);
    forgetHeldFailures(setError);
    viewProfile.current = profileLease();
    (async () => {
      const [pulled, sortRecord] = await lease.guard(Promise.all([pull(), readDeviceRecord("liveSort")]));
      showView(pulled);
      setSort(sortRecord);
      const gate = await lease.guard(checkPlayGate());
      if (gate.kind === "error") {
        setError(gate.text);
        return;
      }
      if (gate.kind !== "allowed") return;
      const list = await lease.guard(loadChannelList());
      setChannels(list.channels);
    })()
      .catch((e: unknown) => setError(errorText(e)))
      .finally(() => setLoading(false));
    // the screen's subject follows the profile
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [profileId]);

  /**
   * Applies an edit to the newest view shown and stores the result. Each change takes the
   * place of the one before: only the latest change's answer (or failure) is shown, so an
   * earlier change landing late brings back nothing the later one undid.
   */
  const storeView = (edit: (view: LiveView) => LiveView) => {
    const shownView = viewRef.current;
    if (!shownView || !viewProfile.current?.live) return;
    const next = edit(shownView);
    const lease = changes.renew();
    const screenLease = screen.lease();
    showView(next);
    void viewWritten(() => lease.guard(screenLease.guard(change(next))).then(showView));
  };

  const storeSort = (member: "categories" | "channels", value: string) => {
    if (!sort) return;
    const next = { ...sort, [member]: sortValue(value) };
    setSort(next);
    void sortWritten(() => writeDeviceRecord("liveSort", next));
  };

  const shown = searchChannels(channels, search);

  return (
    <section className="settings-page">
      <SettingsBackLink />
      <h1>Live TV</h1>
      <p className="muted">
        Favorites and hides belong to this profile and this playlist, and sync with the account. Sort and the last channel
        stay on this device.
      </p>
      {loading && <p className="muted">Loading…</p>}
      {error && <ErrorLine>{error}</ErrorLine>}
      {note && <p className="muted live-org-note">{note}</p>}
      {sort && (
        <section className="settings-section">
          <h2>Sort on this device</h2>
          <SelectField label="Categories" value={sortValue(sort.categories)} choices={LIVE_SORTS} onChange={(v) => storeSort("categories", v)} />
          <SelectField label="Channels" value={sortValue(sort.channels)} choices={LIVE_SORTS} onChange={(v) => storeSort("channels", v)} />
          <p className="muted">Opening Live plays the last channel, then the newest My Channel, then the first channel in the playlist.</p>
        </section>
      )}
      {view && (
        <>
          <NameList
            title="Favorite categories"
            names={view.favoriteCategories}
            empty="Star a category in Live, or it will show up here."
            onRemove={(name) => storeView((v) => ({ ...v, favoriteCategories: v.favoriteCategories.filter((n) => n !== name) }))}
          />
          <NameList
            title="Hidden categories"
            names={view.hiddenCategories}
            empty="No hidden categories."
            onRemove={(name) => storeView((v) => ({ ...v, hiddenCategories: v.hiddenCategories.filter((n) => n !== name) }))}
          />
          <section className="settings-section">
            <h2>Channels</h2>
            <label className="select-field">
              <span>Find a channel</span>
              <input type="search" value={search} placeholder="Name or category" onChange={(e) => setSearch(e.target.value)} />
            </label>
            {channels.length === 0 ? (
              <p className="muted">No channel list on this profile yet.</p>
            ) : (
              <ul className="settings-list">
                {shown.map((c) => (
                  <li key={c.id}>
                    <span>
                      {c.name}
                      {c.group ? ` · ${c.group}` : ""}
                    </span>{" "}
                    <button type="button" className="btn" onClick={() => storeView((v) => toggleFavoriteChannel(v, c.id))}>
                      {view.favoriteChannelIds.includes(c.id) ? "Unfavorite" : "Favorite"}
                    </button>{" "}
                    <button type="button" className="btn" onClick={() => storeView((v) => toggleHiddenChannel(v, c.id))}>
                      {view.hiddenChannelIds.includes(c.id) ? "Show" : "Hide"}
                    </button>
                  </li>
                ))}
              </ul>
            )}
          </section>
        </>
      )}
      <button type="button" className="btn btn--link" onClick={() => navigate("/live", { state: { liveEntry: Date.now() } })}>
        Open Live TV
      </button>
    </section>
  );
}
