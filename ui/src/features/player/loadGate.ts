// Which of the engine's loads the controller's current item is. The engine numbers its loads
// and marks each "brivanta://player" event with the number of the load it describes; an item
// just stopped (or a format candidate given up) can still report after the stop or the next
// load was sent: its last position, its end, a failure to start. Only the events of the
// current item's own load get through (`LoadGate`).
//
// The controller sends one load at a time (`LoadQueue`: the next waits until the engine
// answered the one before), and the engine's "loaded" reaches the page before its answer to
// that load, so the first "loaded" after a load was sent is that load's.

import { Subject } from "../../shared/subject";
import type { PlayerEventPayload } from "./player";

export class LoadGate {
  /** The engine's number of the current item's load, once its "loaded" has come. */
  private current: number | null = null;
  private awaitingLoaded = false;

  /** A load of the current item goes to the engine: nothing gets through until its "loaded". */
  loadSent(): void {
    this.current = null;
    this.awaitingLoaded = true;
  }

  /** The item is stopped: nothing gets through until the next load. */
  stopped(): void {
    this.current = null;
    this.awaitingLoaded = false;
  }

  /** Whether the event describes the current item; the awaited "loaded" names its load. */
  admits(p: Pick<PlayerEventPayload, "event" | "generation">): boolean {
    // An engine that does not number its loads: every event is taken, as it comes.
    if (typeof p.generation !== "number") return true;
    if (p.event === "loaded" && this.awaitingLoaded) {
      this.current = p.generation;
      this.awaitingLoaded = false;
    }
    return p.generation === this.current;
  }
}

/** Sends loads one at a time; a load that a newer one overtook while it waited is not sent. */
export class LoadQueue {
  private turn: Promise<void> = Promise.resolve();
  // The newest load asked for: each one lapses the one before while it waits its turn.
  private readonly newest = new Subject();

  /**
   * Runs `load` once the load before has been answered, unless a newer load came meanwhile or
   * `dropped()` says so then; answers its answer (its failure throws), or null when not sent.
   */
  async send<T>(load: () => Promise<T>, dropped: () => boolean): Promise<{ answer: T } | null> {
    const ticket = this.newest.renew();
    const before = this.turn;
    let done!: () => void;
    this.turn = new Promise<void>((resolve) => (done = resolve));
    await before;
    if (!ticket.live || dropped()) {
      done();
      return null;
    }
    const answer = load();
    answer.then(done, done);
    return { answer: await answer };
  }
}
