// The lab (route "/lab"): whether the bridge answers and how fast, sample streams in the
// in-app video surface, and a live channel switching run.

import { useEffect, useRef, useState } from "react";
import { benchmarkPing, errorText, fetchAppInfo, onBridgeReady, ping } from "../../shared/bridge";
import { SAMPLE_MEDIA } from "../../shared/dataMode";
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
  const videoArea = useRef<HTMLDivElement>(null);
  const alive = useRef(true);
  // The surface follows the video area once something was loaded into it.
  const [tracking, setTracking] = useState(false);
  useVideoSurface(videoArea, tracking, false, null);

  useEffect(() => {
    alive.current = true;
    const unlisten = onBridgeReady(() => alive.current && setReady(true));
    fetchAppInfo().then(
      (answer) => {
        if (!alive.current) return;
        setInfo(answer);
        setReady(true);
      },
      () => undefined,
    );
    return () => {
      alive.current = false;
      void unlisten.then((off) => off()).catch(() => undefined);
      void playerApi.surfaceHide().catch(() => undefined);
    };
  }, []);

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
    setPingText("Measuring 100 pings…");
    try {
      setPingText(benchLine(await benchmarkPing(100)));
    } catch (e) {
      setPingText(errorText(e));
    }
  };

  const showSurface = () => {
    setTracking(true);
    sendBounds(videoArea.current, true);
  };

  const playSample = async (key: string, url: string) => {
    setSampleText(`Loading ${key}…`);
    try {
      const controller = playerController();
      await controller.init();
      showSurface();
      await controller.load(url, null, { kind: "ADDON", title: key });
      if (alive.current) setSampleText(`Playing ${key} (in-app surface)`);
    } catch (e) {
      if (alive.current) setSampleText(errorText(e));
    }
  };

  const stress = async () => {
    const show = (line: string) => alive.current && setStressText(line);
    try {
      await runLiveStress({
        gate: () => checkPlayGate(),
        channels: () => stressChannels(),
        load: async (channel) => {
          showSurface();
          await playerController().load(channel.url, null, { kind: "LIVE", isLive: true, title: channel.name });
        },
        wait,
        now: () => performance.now(),
        alive: () => alive.current,
        show,
      });
    } catch (e) {
      show(errorText(e));
    }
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
          <button type="button" className="btn" onClick={() => void pingHundred()}>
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
