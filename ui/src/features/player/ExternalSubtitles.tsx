// Subtitles from the account's subtitle add-ons for the title playing.

import { useEffect, useState } from "react";
import { errorText } from "../../shared/bridge";
import { readProfileDeviceRecord } from "../../shared/prefs";
import { currentSession, profileIdOf } from "../../shared/session";
import { useSubject } from "../../shared/useSubject";
import { subtitlesResolve, type SubtitleItem } from "../streams/streams";
import { playerController } from "./controller";
import { languageMatches, titleKeyOf } from "./trackPreferences";
import type { PlayerParams } from "./playerRoute";

/** Where the account's add-ons are managed; a setting of this build. */
export const SUBTITLE_ADDON_SITE = "brivanta.com";
export const NO_SUBTITLE_ADDON = `This account has no subtitle add-on. Add one (OpenSubtitles, for example) on ${SUBTITLE_ADDON_SITE}.`;

/** The items kept when only preferred languages load. */
export function preferredOnly(items: SubtitleItem[], languages: (string | null | undefined)[]): SubtitleItem[] {
  const wanted = languages.filter((l): l is string => Boolean(l));
  return items.filter((i) => wanted.some((l) => languageMatches(i.lang, l)));
}

export function ExternalSubtitles({ params }: { params: PlayerParams }) {
  const [items, setItems] = useState<SubtitleItem[] | null>(null);
  const [note, setNote] = useState<string | null>("Looking up account subtitle add-ons…");
  const [adding, setAdding] = useState(false);
  // The lookup belongs to one title, season and episode: the answer for another is dropped.
  const episode = useSubject(`${params.imdb}|${params.tmdb}|${params.series}|${params.season}|${params.episode}`);

  useEffect(() => {
    const lease = episode.lease();
    setItems(null);
    setAdding(false);
    setNote("Looking up account subtitle add-ons…");
    // The controller may hold the stream for this list; when no list can come (no subtitle
    // add-on, a failed lookup) an empty one ends that hold as an empty answer would.
    const offer = (list: SubtitleItem[]) => lease.guard(playerController().preferAddOnSubtitle(list, lease));
    const noList = () => void offer([]).catch(() => undefined);
    (async () => {
      let answer: Awaited<ReturnType<typeof subtitlesResolve>>;
      try {
        answer = await lease.guard(subtitlesResolve({
          type: params.series ? "tv" : "movie",
          tmdb: params.tmdb,
          imdb: params.imdb,
          title: null,
          year: null,
          season: params.season,
          episode: params.episode,
        }));
      } catch (e) {
        setNote(errorText(e));
        noList();
        return;
      }
      if (answer.noPackages) {
        setNote(answer.message || NO_SUBTITLE_ADDON);
        noList();
        return;
      }
      let list = (answer.groups ?? []).flatMap((g) => g.items ?? []);
      // A record that cannot be read leaves the defaults: every entry is offered.
      const record = readProfileDeviceRecord(profileIdOf(currentSession()), "subtitle").catch(() => ({}));
      const prefs = (await lease.guard(record)) as Record<string, unknown>;
      if (prefs.loadOnlyPreferred === true) {
        const key = titleKeyOf(params.imdb, params.tmdb, params.series ? "series" : "movie");
        const choices = Array.isArray(prefs.seriesChoices) ? (prefs.seriesChoices as { key: string; lang: string | null }[]) : [];
        const saved = key ? choices.find((c) => c.key === key)?.lang : null;
        list = preferredOnly(list, [saved, prefs.preferredLang as string | null, prefs.secondaryLang as string | null]);
      }
      setItems(list);
      setNote(list.length === 0 ? answer.message || "No external subtitles found." : null);
      // The controller keeps the list while this lookup's episode is on screen and adds the
      // preferred entry once the stream has opened; a failed add shows its text.
      await offer(list);
    })().catch(lease.bind((e: unknown) => setNote(errorText(e))));
  }, [episode, params.imdb, params.tmdb, params.series, params.season, params.episode]);

  const add = async (id: string) => {
    const item = items?.find((i) => i.id === id);
    if (!item) return;
    // The pick is the episode's on screen: once another came, its answer shows nothing there.
    const lease = episode.lease();
    setAdding(true);
    try {
      await lease.guard(playerController().addExternalSubtitle({ url: item.url, title: item.label ?? item.title, lang: item.lang }));
      // The list is shown, so the only note there is an earlier add's failure: it is over.
      setNote(null);
    } catch (e) {
      setNote(errorText(e));
    }
    setAdding(false);
  };

  return (
    <div className="player-external-subs">
      {note && <p className="muted">{note}</p>}
      {items && items.length > 0 && (
        <label>
          From add-on
          <select value="" disabled={adding} onChange={(e) => void add(e.currentTarget.value)}>
            <option value="">{adding ? "Downloading…" : `Choose (${items.length})`}</option>
            {items.map((i) => (
              <option key={i.id} value={i.id}>
                {`${i.label ?? i.title ?? i.lang} · ${i.provider ?? ""}`}
              </option>
            ))}
          </select>
        </label>
      )}
    </div>
  );
}
