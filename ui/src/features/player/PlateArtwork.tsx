// The wait plate's artwork, under the load-error rule every poster and artwork image follows.

import { handlePictureError } from "../../shared/brand";

export function PlateArtwork({ url }: { url: string }) {
  return <img key={url} className="player-plate__art" src={url} alt="" onError={(e) => handlePictureError(e.currentTarget)} />;
}
