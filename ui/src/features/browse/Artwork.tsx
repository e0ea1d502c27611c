// A poster or backdrop image: TMDB images at the w1280 size with their offered sizes, and the
// shared load-error rule (the error picture once, never again for the same element). Each
// address gets an element of its own: where one element is given a new address (the featured
// carousel's next slide), a failure of that address shows the error picture too.

import { artworkSources } from "./rows";
import { handlePictureError } from "../../shared/brand";

export function Artwork({ url, className, alt = "", sizes }: { url: string | null | undefined; className?: string; alt?: string; sizes?: string }) {
  const sources = artworkSources(url);
  if (!sources) return <div className={`artwork artwork--empty ${className ?? ""}`} aria-hidden="true" />;
  return (
    <img
      key={sources.src}
      className={`artwork ${className ?? ""}`}
      src={sources.src}
      srcSet={sources.srcSet}
      sizes={sources.srcSet ? sizes ?? "100vw" : undefined}
      alt={alt}
      loading="lazy"
      onError={(e) => handlePictureError(e.currentTarget)}
    />
  );
}

/** A poster image as the image host serves it, with the same load-error rule. */
export function PosterImage({ url, alt = "" }: { url: string | null | undefined; alt?: string }) {
  if (!url) return <div className="artwork artwork--empty" aria-hidden="true" />;
  return <img key={url} className="artwork" src={url} alt={alt} loading="lazy" onError={(e) => handlePictureError(e.currentTarget)} />;
}
