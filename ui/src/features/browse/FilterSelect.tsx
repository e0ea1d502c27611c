// One labelled choice of a filter bar (genre, sort, year, rating).

import { useId } from "react";

export interface Choice {
  label: string;
  value: string;
}

export function FilterSelect({ label, value, choices, onChange }: { label: string; value: string; choices: Choice[]; onChange: (value: string) => void }) {
  const id = useId();
  return (
    <div className="filter">
      <label htmlFor={id}>{label}</label>
      <select id={id} value={value} onChange={(e) => onChange(e.target.value)}>
        {choices.map((c) => (
          <option key={c.value} value={c.value}>
            {c.label}
          </option>
        ))}
      </select>
    </div>
  );
}

/** Choices whose values are numbers or none ("" stands for none). */
export function numberChoices(list: { label: string; value: number | null }[]): Choice[] {
  return list.map((c) => ({ label: c.label, value: c.value === null ? "" : String(c.value) }));
}

export function numberOf(value: string): number | null {
  if (value === "") return null;
  const n = Number(value);
  return Number.isFinite(n) ? n : null;
}
