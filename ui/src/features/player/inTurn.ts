// Presses handled one after the other: each starts once the one before has settled, so it
// reads the state that one left. Two Play / Pause presses close together pause and play
// again, instead of both reading "playing" and pausing twice.

export type InTurn = (press: () => Promise<void>) => Promise<void>;

export function inTurn(): InTurn {
  let last: Promise<void> = Promise.resolve();
  return (press) => {
    last = last.then(press, press).catch(() => undefined);
    return last;
  };
}
