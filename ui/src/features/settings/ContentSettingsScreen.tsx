// Content preferences (route "/settings/content"): the adult filter and blocked genres of
// this profile, and this device's default browse sort.

import { ErrorLine } from "../../shared/components/ErrorLine";
import { SettingsBackLink } from "../../shared/components/SettingsBackLink";
import {
  readDeviceRecord,
  readProfileRecord,
  writeDeviceRecord,
  writeProfileRecord,
  type BrowseSortRecord,
  type ContentRecord,
} from "../../shared/prefs";
import { currentSession } from "../../shared/session";
import { useProfileId } from "../../shared/useProfile";
import { discoverGenres } from "../browse/catalog";
import { SelectField, SettingSwitch } from "./controls";
import { BROWSE_SORTS } from "./settingsChoices";
import { safetyOf, toggleBlockedGenre, TOO_MANY_GENRES, type GenreKind } from "./settingsRules";
import { useProfileRead } from "./useProfileRead";
import { useRecordWrites } from "./useStoredRecord";

interface Genre {
  id: number;
  name: string;
}

interface Loaded {
  content: ContentRecord;
  sort: BrowseSortRecord;
  movie: Genre[];
  tv: Genre[];
}

function GenreSection({ title, genres, blocked, onToggle }: { title: string; genres: Genre[]; blocked: number[]; onToggle: (id: number) => void }) {
  return (
    <fieldset className="settings-checks">
      <legend>{title}</legend>
      {genres.length === 0 ? (
        <p className="muted">No genres loaded.</p>
      ) : (
        genres.map((g) => (
          <label key={g.id} className="check-line">
            <input type="checkbox" checked={blocked.includes(g.id)} onChange={() => onToggle(g.id)} />
            {g.name}
          </label>
        ))
      )}
    </fieldset>
  );
}

export function ContentSettingsScreen() {
  const profileId = useProfileId();
  const kids = currentSession()?.isKidProfile === true;
  const {
    value: loaded,
    error,
    update,
    setError,
  } = useProfileRead(profileId ?? "", async (): Promise<Loaded> => {
    const [content, sort, movie, tv] = await Promise.all([readProfileRecord(profileId, "content"), readDeviceRecord("browseSort"), discoverGenres("movie"), discoverGenres("tv")]);
    return { content, sort, movie: movie.genres ?? [], tv: tv.genres ?? [] };
  });
  // The two records share the error line; each one's failure stays until a write of that
  // record is stored.
  const contentWritten = useRecordWrites(setError);
  const sortWritten = useRecordWrites(setError);

  const storeContent = async (content: ContentRecord) => {
    update((l) => ({ ...l, content }));
    // a change the genre limit allowed ends the notice of one it refused
    setError((line) => (line === TOO_MANY_GENRES ? null : line));
    await contentWritten(() => writeProfileRecord(profileId, "content", content));
  };

  const toggleGenre = (kind: GenreKind, id: number) => {
    if (!loaded) return;
    const outcome = toggleBlockedGenre(loaded.content, kind, id);
    if ("refused" in outcome) setError(outcome.refused);
    else void storeContent(outcome.record);
  };

  const chooseSort = async (sortBy: string) => {
    if (!loaded) return;
    const sort = { ...loaded.sort, sortBy };
    update((l) => ({ ...l, sort }));
    await sortWritten(() => writeDeviceRecord("browseSort", sort));
  };

  const intro = "Stored for this profile. Discover, Search, and Home TMDB rows use it on the next load.";

  return (
    <section className="settings-page">
      <SettingsBackLink />
      <h1>Content preferences</h1>
      <p className="muted">
        {kids ? `${intro} A Kids profile keeps a fixed safety filter. Movie and TV genre blocks cannot be changed.` : intro}
      </p>
      {!loaded && !error && <p className="muted">Loading…</p>}
      {error && <ErrorLine>{error}</ErrorLine>}
      {loaded && (
        <>
          <SettingSwitch
            label="Safety"
            on={safetyOf(kids, loaded.content).on}
            disabled={safetyOf(kids, loaded.content).disabled}
            onToggle={() => void storeContent({ ...loaded.content, hideAdult: loaded.content.hideAdult === false })}
          >
            Hide adult titles
          </SettingSwitch>
          {!kids && (
            <>
              <GenreSection title="Blocked movie genres" genres={loaded.movie} blocked={loaded.content.blockedMovieGenreIds} onToggle={(id) => toggleGenre("movie", id)} />
              <GenreSection title="Blocked TV genres" genres={loaded.tv} blocked={loaded.content.blockedTvGenreIds} onToggle={(id) => toggleGenre("tv", id)} />
            </>
          )}
          <section className="settings-section">
            <h2>Default browse sort</h2>
            <p className="muted">This device. Changing profile does not change this sort.</p>
            <SelectField label="Sort" value={loaded.sort.sortBy} choices={BROWSE_SORTS} onChange={(v) => void chooseSort(v)} />
          </section>
        </>
      )}
    </section>
  );
}
