// The controls the settings screens are made of: an on/off switch, a stepper, a labelled
// selection and a set of radio choices.

import type { ReactNode } from "react";
import { stepValue, type StepperLimits } from "./settingsRules";

export function SettingSwitch({
  label,
  on,
  onToggle,
  disabled = false,
  onText = "On",
  offText = "Off",
  children,
}: {
  label: string;
  on: boolean;
  onToggle: () => void;
  disabled?: boolean;
  onText?: string;
  offText?: string;
  children?: ReactNode;
}) {
  return (
    <div className="setting-block">
      <div className="switch-row">
        <span className="switch-row__label">{label}</span>
        <button
          type="button"
          role="switch"
          aria-checked={on}
          aria-label={label}
          className={`switch${on ? " switch--on" : ""}`}
          disabled={disabled}
          onClick={onToggle}
        >
          {on ? onText : offText}
        </button>
      </div>
      {children && <p className="muted">{children}</p>}
    </div>
  );
}

export function Stepper({
  label,
  value,
  limits,
  suffix = "",
  onChange,
}: {
  label: string;
  value: number;
  limits: StepperLimits;
  suffix?: string;
  onChange: (next: number) => void;
}) {
  const change = (direction: -1 | 1) => {
    const next = stepValue(value, direction, limits);
    if (next !== value) onChange(next);
  };
  return (
    <div className="stepper" role="group" aria-label={label}>
      <span className="stepper__label">{label}</span>
      <button type="button" className="btn" aria-label={`${label} lower`} onClick={() => change(-1)}>
        −
      </button>
      <span className="stepper__value">{`${value}${suffix}`}</span>
      <button type="button" className="btn" aria-label={`${label} higher`} onClick={() => change(1)}>
        +
      </button>
    </div>
  );
}

export interface Choice {
  value: string;
  label: string;
}

export function SelectField({
  label,
  value,
  choices,
  onChange,
}: {
  label: string;
  value: string;
  choices: readonly Choice[];
  onChange: (value: string) => void;
}) {
  return (
    <label className="select-field">
      <span>{label}</span>
      <select value={value} onChange={(e) => onChange(e.target.value)}>
        {choices.map((c) => (
          <option key={c.value} value={c.value}>
            {c.label}
          </option>
        ))}
      </select>
    </label>
  );
}

export function RadioChoices({
  name,
  value,
  choices,
  onChange,
}: {
  name: string;
  value: string;
  choices: readonly (Choice & { hint?: string })[];
  onChange: (value: string) => void;
}) {
  return (
    <div className="radio-choices" role="radiogroup">
      {choices.map((c) => (
        <label key={c.value} className="radio-choice">
          <input type="radio" name={name} value={c.value} checked={value === c.value} onChange={() => onChange(c.value)} />
          <span>{c.label}</span>
          {c.hint && <span className="muted">{c.hint}</span>}
        </label>
      ))}
    </div>
  );
}
