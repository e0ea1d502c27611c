// The featured carousel at the top of Home: up to five titles, advancing every 8 seconds
// unless the pointer or focus is inside, the document is hidden, reduced motion is asked for
// or there is only one slide; it starts over whenever the set of slides changes.

import { useEffect, useState, type ReactNode } from "react";
import { useNavigate } from "react-router-dom";
import type { TitleCard } from "./catalog";
import { Artwork } from "./Artwork";
import { detailRoute } from "./play";
import { usePlaybackStart } from "../streams/usePlaybackStart";
import { episodeLabel } from "./rows";

const ADVANCE_MS = 8000;

function prefersReducedMotion(): boolean {
  return globalThis.matchMedia?.("(prefers-reduced-motion: reduce)").matches ?? false;
}

export function FeaturedCarousel({ slides, toolbar }: { slides: TitleCard[]; toolbar: ReactNode }) {
  const navigate = useNavigate();
  const start = usePlaybackStart();
  const [index, setIndex] = useState(0);
  const [hovered, setHovered] = useState(false);
  const [focused, setFocused] = useState(false);
  const [hidden, setHidden] = useState(() => typeof document !== "undefined" && document.hidden);
  const slideIds = slides.map((s) => s.id).join("\u0000");

  useEffect(() => setIndex(0), [slideIds]);
  useEffect(() => {
    const onVisibility = () => setHidden(document.hidden);
    document.addEventListener("visibilitychange", onVisibility);
    return () => document.removeEventListener("visibilitychange", onVisibility);
  }, []);
  const paused = hovered || focused || hidden || slides.length <= 1 || prefersReducedMotion();
  useEffect(() => {
    if (paused) return;
    const timer = setInterval(() => setIndex((i) => (i + 1) % slides.length), ADVANCE_MS);
    return () => clearInterval(timer);
  }, [paused, slides.length]);

  const slide = slides[Math.min(index, slides.length - 1)];
  if (!slide) return null;
  const meta = [slide.year ? String(slide.year) : null, slide.type === "series" ? "Series" : "Movie", episodeLabel(slide)].filter(Boolean).join(" · ");
  return (
    <section
      className="featured"
      aria-roledescription="carousel"
      aria-label="Featured"
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
      onFocus={() => setFocused(true)}
      onBlur={(e) => {
        if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setFocused(false);
      }}
    >
      <Artwork url={slide.backdrop ?? slide.poster} className="featured__art" sizes="100vw" />
      <div className="featured__shade" />
      <div className="featured__body">
        <div className="featured__kicker">Featured</div>
        <h1 className="featured__title">{slide.title}</h1>
        <div className="featured__meta">{meta}</div>
        {slide.overview && <p className="featured__overview">{slide.overview}</p>}
        <div className="featured__actions">
          <button type="button" className="btn btn--primary" aria-label="Play" disabled={start.busy} onClick={() => void start.play(slide, slide.season, slide.episode, slide.progress, slide.runtimeMinutes)}>
            <span aria-hidden="true">▶</span>
            Play
          </button>
          <button type="button" className="btn" onClick={() => navigate(detailRoute(slide.id))}>
            Details
          </button>
        </div>
        {slides.length > 1 && (
          <div className="featured__dots">
            {slides.map((s, i) => (
              <button key={s.id} type="button" className={`featured__dot${i === index ? " featured__dot--on" : ""}`} aria-label={`Slide ${i + 1}`} aria-pressed={i === index} onClick={() => setIndex(i)} />
            ))}
          </div>
        )}
      </div>
      <div className="featured__toolbar">{toolbar}</div>
    </section>
  );
}
