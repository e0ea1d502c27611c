// The star that favourites a channel or a category by name ("Favorite …" / "Unfavorite …").

export function FavoriteStar({ name, favorite, onToggle }: { name: string; favorite: boolean; onToggle: () => void }) {
  return (
    <button type="button" className="btn btn--icon" aria-pressed={favorite} aria-label={favorite ? `Unfavorite ${name}` : `Favorite ${name}`} onClick={onToggle}>
      {favorite ? "★" : "☆"}
    </button>
  );
}
