// The e-mail and password fields of the sign-in and registration forms.

interface CredentialFieldProps {
  id: string;
  label: string;
  type: "email" | "password";
  autoComplete: "username" | "current-password" | "new-password";
  value: string;
  onChange: (value: string) => void;
}

export function CredentialField({ id, label, type, autoComplete, value, onChange }: CredentialFieldProps) {
  return (
    <div className="field">
      <label htmlFor={id}>{label}</label>
      <input id={id} type={type} autoComplete={autoComplete} required value={value} onChange={(e) => onChange(e.target.value)} />
    </div>
  );
}
