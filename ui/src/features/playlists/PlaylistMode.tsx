// The discover screen's "Playlist" mode: one category of the media-source playlist's saved
// catalogue at a time, page by page, with the category pinning and title favourites of this
// device. The chosen category lives in the address (the caller writes it).

import { useCallback, useEffect, useId, useMemo, useRef, useState } from "react";
import { errorText } from "../../shared/bridge";
import { ErrorLine } from "../../shared/components/ErrorLine";
import { WindowedGrid } from "../../shared/components/WindowedGrid";
import { LAPSED, Subject, type Lease } from "../../shared/subject";
import { useSubject } from "../../shared/useSubject";
import { VodCard } from "./VodCard";
import {
  appendNewItems,
  cachedCategories,
  categoriesOf,
  categoryGroups,
  defaultCategory,
  defaultFavorites,
  favoriteIdsOf,
  favoriteLabel,
  pinLabel,
  pinnedOf,
  posterOf,
  readStoredFavorites,
  toggleFavoriteItem,
  togglePinned,
  unaskedTmdbIds,
  vodPage,
  vodPosters,
  withPosters,
  writeFavorites,
  type PosterMap,
  type VodCategory,
  type VodFavorites,
  type VodItem,
  type VodKind,
  type VodOrder,
} from "./vod";

export interface PlaylistModeProps {
  kind: VodKind;
  /** The category of the address, or null. */
  category: string | null;
  /** Writes the category into the address, replacing the history entry. */
  onCategory: (key: string) => void;
}

export function PlaylistMode({ kind, category, onCategory }: PlaylistModeProps) {
  const categoryId = useId();
  const sortId = useId();
  const [categories, setCategories] = useState<VodCategory[] | null>(() => cachedCategories(kind)?.categories ?? null);
  const [playlistUrl, setPlaylistUrl] = useState(() => cachedCategories(kind)?.playlistUrl ?? "");
  const [favorites, setFavorites] = useState<VodFavorites | null>(null);
  // The favourites as last read or stored, what a refused write puts back on screen, and the
  // refusal's text.
  const storedFavorites = useRef<VodFavorites | null>(null);
  const [favoritesError, setFavoritesError] = useState<string | null>(null);
  // The kind and playlist shown: a write answering after they changed shows nothing.
  const favoritesShown = useRef<Lease>(LAPSED);
  // The newest favourites write: it holds every change made before it, so only its answer
  // says what is stored.
  const [favoritesWrites] = useState(() => new Subject());
  const [order, setOrder] = useState<VodOrder>("source");
  const [items, setItems] = useState<VodItem[]>([]);
  const [hasMore, setHasMore] = useState(false);
  const [loading, setLoading] = useState(false);
  const [loadingMore, setLoadingMore] = useState(false);
  const [posters, setPosters] = useState<PosterMap>({});
  const asked = useRef(new Set<string>());
  // The list shown: each start-over (kind, category, sort) is a new one, and a page or poster
  // answer for an older list is dropped.
  const listing = useSubject();
  const categoryRef = useRef(category);
  categoryRef.current = category;
  const onCategoryRef = useRef(onCategory);
  onCategoryRef.current = onCategory;

  // Categories (from the cache when it holds the kind), then the playlist's favourites;
  // without a category in the address the default one is chosen.
  useEffect(() => {
    const kindShown = new Subject();
    const lease = kindShown.lease();
    favoritesShown.current = lease;
    const cached = cachedCategories(kind);
    setCategories(cached?.categories ?? null);
    setPlaylistUrl(cached?.playlistUrl ?? "");
    setFavorites(null);
    storedFavorites.current = null;
    setFavoritesError(null);
    (async () => {
      const answer = await lease.guard(categoriesOf(kind));
      setCategories(answer.categories);
      setPlaylistUrl(answer.playlistUrl);
      // A store that could not be read shows the defaults, but its stars stay disabled: a
      // change written over the unread entry would lose the playlist's pins and favourites.
      const favs = await lease.guard(readStoredFavorites(answer.playlistUrl));
      storedFavorites.current = favs;
      setFavorites(favs);
      if (!categoryRef.current) {
        const choice = defaultCategory(answer.categories, pinnedOf(favs ?? defaultFavorites(), kind));
        if (choice !== null) onCategoryRef.current(choice);
      }
    })();
    return () => kindShown.end();
  }, [kind]);

  // A change of kind, category or sort starts over.
  useEffect(() => {
    const lease = listing.renew();
    setItems([]);
    setHasMore(false);
    setPosters({});
    asked.current = new Set();
    setLoadingMore(false);
    if (!category) {
      setLoading(false);
      return;
    }
    setLoading(true);
    lease.guard(vodPage(kind, category, 0, order)).then((page) => {
      setItems(appendNewItems([], page.items));
      setHasMore(page.hasMore);
      setLoading(false);
    });
  }, [kind, category, order, listing]);

  // Titles with TMDB ids not asked before get their posters in one request.
  useEffect(() => {
    const ids = unaskedTmdbIds(items, asked.current);
    if (ids.length === 0) return;
    for (const id of ids) asked.current.add(id);
    listing.lease().guard(vodPosters(kind, ids)).then((answer) => {
      if (answer.length > 0) setPosters((map) => withPosters(map, kind, answer));
    });
  }, [items, kind, listing]);

  const loadMore = useCallback(() => {
    if (!category || loadingMore || !hasMore) return;
    const lease = listing.lease();
    setLoadingMore(true);
    lease.guard(vodPage(kind, category, items.length, order)).then((page) => {
      setItems((loaded) => appendNewItems(loaded, page.items));
      setHasMore(page.hasMore);
      setLoadingMore(false);
    });
  }, [category, hasMore, items.length, kind, loadingMore, order, listing]);

  const latestFavorites = useRef<VodFavorites | null>(null);
  latestFavorites.current = favorites;
  // Until the stored favourites are read there is nothing to change: a write then would put
  // the defaults over the playlist's stored pins and favourites. Without a playlist (its
  // categories could not be read) nothing can be stored, so nothing is shown as done.
  const storable = favorites !== null && playlistUrl.trim() !== "";
  const saveFavorites = (update: (current: VodFavorites) => VodFavorites) => {
    if (!latestFavorites.current || !storable) return;
    const next = update(latestFavorites.current);
    latestFavorites.current = next;
    setFavorites(next);
    const shown = favoritesShown.current;
    const newest = favoritesWrites.renew();
    // The writes run one after another, so the one stored last is what the store holds. The
    // newest write refused (the store could not be read, or keeps no more playlists) puts that
    // back on screen and says why.
    shown.guard(writeFavorites(playlistUrl, next)).then(
      () => {
        storedFavorites.current = next;
        newest.bind(() => setFavoritesError(null))();
      },
      newest.bind((e: unknown) => {
        const stored = storedFavorites.current;
        latestFavorites.current = stored;
        setFavorites(stored);
        setFavoritesError(errorText(e));
      }),
    );
  };

  const favs = favorites ?? defaultFavorites();
  const pinned = pinnedOf(favs, kind);
  const favoriteIds = favoriteIdsOf(favs, kind);
  const favoriteSet = useMemo(() => new Set(favoriteIds), [favoriteIds]);
  const groups = categoryGroups(categories ?? [], pinned);

  return (
    <div className="playlist-mode" data-vod-kind={kind}>
      <div className="filter-bar">
        <div className="filter">
          <label htmlFor={categoryId}>Category</label>
          {categories === null ? (
            <select id={categoryId} value="" disabled>
              <option value="">Loading categories…</option>
            </select>
          ) : (
            <select id={categoryId} value={category ?? ""} onChange={(e) => e.target.value && onCategory(e.target.value)}>
              <option value="">Pick a category</option>
              {groups.favorites.length > 0 && (
                <optgroup label="Favorites">
                  {groups.favorites.map((c) => (
                    <option key={c.key} value={c.key}>
                      {c.name}
                    </option>
                  ))}
                </optgroup>
              )}
              {groups.other.length > 0 && (
                <optgroup label="Other">
                  {groups.other.map((c) => (
                    <option key={c.key} value={c.key}>
                      {c.name}
                    </option>
                  ))}
                </optgroup>
              )}
            </select>
          )}
        </div>
        {category && (
          <button
            type="button"
            className="icon-btn vod-pin"
            aria-pressed={pinned.includes(category)}
            aria-label={pinLabel(categories ?? [], pinned, category)}
            title={pinLabel(categories ?? [], pinned, category)}
            disabled={!storable}
            onClick={() => saveFavorites((f) => togglePinned(f, kind, category))}
          >
            {pinned.includes(category) ? "★" : "☆"}
          </button>
        )}
        <div className="filter">
          <label htmlFor={sortId}>Sort</label>
          <select id={sortId} value={order} onChange={(e) => setOrder(e.target.value === "az" ? "az" : "source")}>
            <option value="source">Playlist order</option>
            <option value="az">A–Z</option>
          </select>
        </div>
      </div>
      {favoritesError && <ErrorLine>{favoritesError}</ErrorLine>}
      {!category ? (
        <p className="muted">Pick a category.</p>
      ) : loading ? (
        <p className="muted">Loading titles…</p>
      ) : items.length === 0 ? (
        <p className="muted">No titles in this category.</p>
      ) : (
        <WindowedGrid
          items={items}
          keyOf={(item) => item.id}
          render={(item) => (
            <VodCard
              kind={kind}
              item={item}
              poster={posterOf(posters, kind, item)}
              favorite={{
                on: favoriteSet.has(item.id),
                label: favoriteLabel(favoriteIds, item),
                ready: storable,
                toggle: () => saveFavorites((f) => toggleFavoriteItem(f, kind, item.id)),
              }}
            />
          )}
        />
      )}
      {category && hasMore && !loading && (
        <div className="load-more">
          <button type="button" className="btn" disabled={loadingMore} onClick={loadMore}>
            {loadingMore ? "Loading…" : "Load more"}
          </button>
        </div>
      )}
    </div>
  );
}
