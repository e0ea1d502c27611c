// The lab (route "/lab"): whether the bridge answers and how fast, sample streams in the
// in-app video surface, and a live channel switching run.

import { useEffect, useRef, useState } from "react";
import { benchmarkPing, errorText, fetchAppInfo, onBridgeReady, ping } from "../../shared/bridge";
import { SAMPLE_MEDIA } from "../../shared/dataMode";
import { useSubject } from "../../shared/useSubject";
import { playerController } from "../player/controller";
import { playerApi } from "../player/player";
import { sendBounds, useVideoSurface } from "../player/useVideoSurface";
import { checkPlayGate } from "../streams/playGate";
import { benchLine, pingLine, runLiveStress, stressChannels } from "./labLines";

const SAMPLES = [
  { key: "mp4H264", label: "MP4 H.264", url: SAMPLE_MEDIA.mp4 },
  { key: "hlsVod", label: "HLS VOD", url: SAMPLE_MEDIA.hlsVod },
  { key: "hlsLive1", label: "HLS Live", url: SAMPLE_MEDIA.hlsLive1 },
];

const wait = (ms: number) => new Promise<void>((r) => setTimeout(r, ms));

export function LabScreen() {
  const [ready, setReady] = useState(false);
  const [info, setInfo] = useState<unknown>(null);
  const [pingText, setPingText] = useState<string | null>(null);
  const [sampleText, setSampleText] = useState<string | null>(null);
  const [stressText, setStressText] = useState<string | null>(null);
  // One latency bench at a time: its pings go one after another, and its line is its own.
  const [benching, setBenching] = useState(false);
  const benchRunning = useRef(false);
  const videoArea = useRef<HTMLDivElement>(null);
  const screen = useSubject();
  // What the lab plays now: a sample or a stress run; starting another lapses the one before.
  const playing = useSubject();
  const played = useRef(false);
  // The surface follows the video area once something was loaded into it.
  const [tracking, setTracking] = useState(false);
  useVideoSurface(videoArea, tracking, false, null);

  useEffect(() => {
    const lease = screen.lease();
    const unlisten = onBridgeReady(lease.bind(() => setReady(true)));
    lease.guard(fetchAppInfo()).then(
      (answer) => {
        setInfo(answer);
        setReady(true);
      },
      () => undefined,
    );
    return () => {
      void unlisten.then((off) => off()).catch(() => undefined);
      void playerApi.surfaceHide().catch(() => undefined);
      // What the lab started has no control left once it is gone.
      if (played.current) void playerController().stop();
    };
  }, [screen]);

  const pingOnce = async () => {
    try {
      const start = performance.now();
      const answer = await ping("lab");
      setPingText(pingLine(answer, performance.now() - start));
    } catch (e) {
      setPingText(errorText(e));
    }
  };

  const pingHundred = async () => {
    // A press while a bench runs starts nothing, also before the button shows it disabled.
    if (benchRunning.current) return;
    benchRunning.current = true;
    setBenching(true);
    setPingText("Measuring 100 pings…");
    try {
      setPingText(benchLine(await benchmarkPing(100)));
    } catch (e) {
      setPingText(errorText(e));
    } finally {
      benchRunning.current = false;
      setBenching(false);
    }
  };

  const showSurface = () => {
    setTracking(true);
    sendBounds(videoArea.current, true);
  };

  const playSample = async (key: string, url: string) => {
    const lease = playing.renew();
    const show = lease.bind(setSampleText);
    // The line follows what the surface plays: once another play takes it, the line goes.
    lease.onLapse(() => setSampleText(null));
    show(`Loading ${key}…`);
    try {
      const controller = playerController();
      await lease.guard(controller.init());
      played.current = true;
      showSurface();
      await lease.guard(controller.load(url, null, { kind: "ADDON", title: key }));
      // The load answers once the engine took it; a stream that fails to start shows its
      // error in the controller's state, at once or when the engine reports it.
      lease.onLapse(controller.subscribe((s) => show(s.error ?? `Playing ${key} (in-app surface)`)));
    } catch (e) {
      show(errorText(e));
    }
  };

  const stress = async () => {
    const lease = playing.renew();
    const show = lease.bind(setStressText);
    // A run cut short by another play leaves no progress line behind; a finished run's last
    // line (its average, the gate's answer or a failure) stays.
    const keepLastLine = lease.onLapse(() => setStressText(null));
    try {
      await runLiveStress({
        gate: () => checkPlayGate(),
        channels: () => stressChannels(),
        load: async (channel) => {
          played.current = true;
          showSurface();
          await playerController().load(channel.url, null, { kind: "LIVE", isLive: true, title: channel.name });
        },
        wait,
        now: () => performance.now(),
        alive: () => lease.live,
        show,
      });
    } catch (e) {
      show(errorText(e));
    }
    keepLastLine();
  };

  return (
    <section className="settings-page">
      <h1>Spike Lab</h1>
      <p className="muted">Connection checks and sample streams.</p>
      <section className="settings-section">
        <h2>Bridge</h2>
        <p>{`Ready event: ${ready ? "yes" : "waiting…"}`}</p>
        <pre className="settings-pre">{info ? JSON.stringify(info, null, 2) : "—"}</pre>
        <div className="account-line">
          <button type="button" className="btn" onClick={() => void pingOnce()}>
            Ping
          </button>
          <button type="button" className="btn" disabled={benching} onClick={() => void pingHundred()}>
            Ping ×100
          </button>
        </div>
        {pingText && <p className="muted">{pingText}</p>}
      </section>
      <section className="settings-section">
        <h2>MPV samples (IP-0 in-app)</h2>
        <div ref={videoArea} className="lab-video" />
        <div className="account-line">
          {SAMPLES.map((s) => (
            <button key={s.key} type="button" className="btn" onClick={() => void playSample(s.key, s.url)}>
              {s.label}
            </button>
          ))}
        </div>
        {sampleText && <p className="muted">{sampleText}</p>}
      </section>
      <section className="settings-section">
        <h2>Live stress (dev)</h2>
        <p className="muted">Switches Live channels and records how long each load takes.</p>
        <button type="button" className="btn" onClick={() => void stress()}>
          Switch ×20
        </button>
        {stressText && <p className="muted">{stressText}</p>}
      </section>
    </section>
  );
}
