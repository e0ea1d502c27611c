// The settings list (route "/settings"): every settings screen as a card, grouped by whom it
// belongs to.

import { Link } from "react-router-dom";
import { currentSession, sessionKindOf } from "../../shared/session";
import { hubStatusLine } from "./settingsRules";

interface Card {
  title: string;
  to: string;
  description: string;
}

const PROFILE_CARDS: Card[] = [
  { title: "Catalogs", to: "/settings/catalogs", description: "Home row order and visibility for this profile" },
  { title: "Content preferences", to: "/settings/content", description: "Hide adult titles and block genres on Home, Discover, and Search" },
  { title: "Playback", to: "/settings/playback", description: "Auto Play, stream filters, and source order on this device" },
  { title: "Subtitles", to: "/settings/subtitles", description: "Preferred language and subtitle style for this profile on this device" },
];

const ACCOUNT_CARD: Card = { title: "Account", to: "/settings/account", description: "Session and sign out" };

const ACCOUNT_ONLY_CARDS: Card[] = [
  { title: "Profiles", to: "/settings/profiles", description: "Create, rename, Kids, PIN, avatar, or switch" },
  { title: "Devices", to: "/settings/devices", description: "Computers signed in to this account" },
];

const DEVICE_CARDS: Card[] = [
  { title: "Audio & Video", to: "/settings/audio-video", description: "Audio language, stereo downmix, and hardware decoding" },
  { title: "Appearance", to: "/settings/appearance", description: "Dark" },
  { title: "Storage", to: "/settings/storage", description: "Clear offline cache. Settings on this device stay." },
  { title: "About", to: "/settings/about", description: "Version and app info" },
  { title: "Developer", to: "/settings/developer", description: "Lab, mock catalog, debug tools" },
];

const GUEST_CARDS: Card[] = [
  { title: "Sign in", to: "/login", description: "Existing account. The Guest library on this device is not uploaded." },
  { title: "Create account", to: "/register", description: "New account in the app. Watchlist can upload after you choose a profile." },
];

function CardLink({ card }: { card: Card }) {
  return (
    <Link to={card.to} className="settings-card">
      <span className="settings-card__title">{card.title}</span>
      <span className="muted">{card.description}</span>
    </Link>
  );
}

function Section({ title, children }: { title: string; children: React.ReactNode }) {
  return (
    <section className="settings-section">
      <h2>{title}</h2>
      <div className="settings-cards">{children}</div>
    </section>
  );
}

export function SettingsHubScreen() {
  const session = currentSession();
  const guest = sessionKindOf(session) === "guest";
  const accountCards = guest ? [ACCOUNT_CARD] : [ACCOUNT_CARD, ...ACCOUNT_ONLY_CARDS];
  return (
    <section className="settings-page">
      <h1>Settings</h1>
      <p className="muted">{hubStatusLine(session)}</p>
      {guest && (
        <div className="settings-cards">
          {GUEST_CARDS.map((c) => (
            <CardLink key={c.to} card={c} />
          ))}
        </div>
      )}
      <Section title="This profile">
        {PROFILE_CARDS.map((c) => (
          <CardLink key={c.to} card={c} />
        ))}
      </Section>
      <Section title="Account">
        {accountCards.map((c) => (
          <CardLink key={c.to} card={c} />
        ))}
      </Section>
      <Section title="This device">
        <div className="settings-card settings-card--disabled" aria-disabled="true">
          <span className="settings-card__title">Language</span>
          <span className="muted">English only</span>
        </div>
        {DEVICE_CARDS.map((c) => (
          <CardLink key={c.to} card={c} />
        ))}
      </Section>
    </section>
  );
}
