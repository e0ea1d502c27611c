import { describe, expect, it } from "vitest";
import { benchLine, pingLine, stressChannel, stressDoneLine } from "./labLines";

describe("lab lines", () => {
  it("shows times with two decimals", () => {
    expect(pingLine({ ok: true, serverTsMs: 1, echo: "lab" }, 1.234)).toBe("Last ping: ok=true roundtrip=1.23ms");
    expect(benchLine({ avgMs: 0.5, minMs: 0.1, maxMs: 2 })).toBe("Latency bench: avg=0.50 min=0.10 max=2.00");
  });

  it("cycles the channels and averages the load calls", () => {
    expect([0, 1, 2, 3].map((n) => stressChannel(["a", "b", "c"], n))).toEqual(["a", "b", "c", "a"]);
    expect(stressDoneLine([1500, 1601])).toBe("Done · avg load call 1551 ms (2 switches)");
    expect(stressDoneLine([])).toBe("Done · avg load call 0 ms (0 switches)");
  });
});
