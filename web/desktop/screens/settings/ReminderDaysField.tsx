// "Rappel après": the delay as typed while the field has the focus (it may be empty on the way
// from 7 to 3), the working copy always holding what a save would store (7 for any entry that is
// not a whole number of at least 1); the field shows that value again once it loses the focus.
import { useState } from "react";
import { fieldText, reminderDaysFromInput } from "./settingsForm";

interface ReminderDaysFieldProps {
  id?: string;
  value: unknown;
  onChange(days: number): void;
}

export function ReminderDaysField({ id, value, onChange }: ReminderDaysFieldProps) {
  const [text, setText] = useState(() => fieldText(value));
  const [followed, setFollowed] = useState(value);
  // A value replaced from outside (first load, a save, a phone's change) shows at once.
  if (value !== followed) {
    setFollowed(value);
    if (reminderDaysFromInput(text) !== value) setText(fieldText(value));
  }
  return (
    <input
      id={id}
      className="settings-input"
      type="number"
      min={1}
      value={text}
      onChange={(event) => {
        setText(event.target.value);
        onChange(reminderDaysFromInput(event.target.value));
      }}
      onBlur={() => setText(fieldText(value))}
    />
  );
}
