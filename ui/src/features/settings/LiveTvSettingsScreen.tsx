// Live TV settings (route "/settings/live-tv"): the profile's favourite and hidden lists of
// the Primary playlist, kept by the live organisation store, and this device's live sort.

import { useEffect, useState } from "react";
import { useNavigate } from "react-router-dom";
import { errorText } from "../../shared/bridge";
import { ErrorLine } from "../../shared/components/ErrorLine";
import { SettingsBackLink } from "../../shared/components/SettingsBackLink";
import { readDeviceRecord, writeDeviceRecord, type LiveSortRecord } from "../../shared/prefs";
import { currentSession, profileIdOf } from "../../shared/session";
import { loadChannelList, type LiveChannel } from "../live/channelList";
import { change, currentNote, pull, subscribeNote, type LiveView } from "../live/liveOrgStore";
import { searchChannels, toggleFavoriteChannel, toggleHiddenChannel } from "../live/liveRails";
import { checkPlayGate } from "../streams/playGate";
import { SelectField } from "./controls";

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
  const profileId = profileIdOf(currentSession());
  const [view, setView] = useState<LiveView | null>(null);
  const [sort, setSort] = useState<LiveSortRecord | null>(null);
  const [channels, setChannels] = useState<LiveChannel[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [note, setNote] = useState(currentNote());
  const [search, setSearch] = useState("");

  useEffect(() => {
    setNote(currentNote());
    return subscribeNote(setNote);
  }, []);

  useEffect(() => {
    let alive = true;
    setLoading(true);
    setView(null);
    setSort(null);
    setChannels([]);
    setError(null);
    (async () => {
      const [pulled, sortRecord] = await Promise.all([pull(), readDeviceRecord("liveSort")]);
      if (!alive) return;
      setView(pulled);
      setSort(sortRecord);
      const gate = await checkPlayGate();
      if (!alive) return;
      if (gate.kind === "error") {
        setError(gate.text);
        return;
      }
      if (gate.kind !== "allowed") return;
      const list = await loadChannelList();
      if (alive) setChannels(list.channels);
    })()
      .catch((e: unknown) => alive && setError(errorText(e)))
      .finally(() => alive && setLoading(false));
    return () => {
      alive = false;
    };
  }, [profileId]);

  const storeView = (next: LiveView) => {
    setView(next);
    setError(null);
    change(next).then(setView, (e: unknown) => setError(errorText(e)));
  };

  const storeSort = (member: "categories" | "channels", value: string) => {
    if (!sort) return;
    const next = { ...sort, [member]: sortValue(value) };
    setSort(next);
    setError(null);
    writeDeviceRecord("liveSort", next).catch((e: unknown) => setError(errorText(e)));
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
            onRemove={(name) => storeView({ ...view, favoriteCategories: view.favoriteCategories.filter((n) => n !== name) })}
          />
          <NameList
            title="Hidden categories"
            names={view.hiddenCategories}
            empty="No hidden categories."
            onRemove={(name) => storeView({ ...view, hiddenCategories: view.hiddenCategories.filter((n) => n !== name) })}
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
                    <button type="button" className="btn" onClick={() => storeView(toggleFavoriteChannel(view, c.id))}>
                      {view.favoriteChannelIds.includes(c.id) ? "Unfavorite" : "Favorite"}
                    </button>{" "}
                    <button type="button" className="btn" onClick={() => storeView(toggleHiddenChannel(view, c.id))}>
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
