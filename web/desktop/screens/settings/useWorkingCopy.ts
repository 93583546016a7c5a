// The settings screen's working copy: edited freely, replaced whenever the stored settings are
// (first load, a save, a phone's change), which drops the edits not yet saved.
import { useState } from "react";
import type { Settings } from "../../store/document/types";

export function useWorkingCopy(stored: Settings) {
  const [source, setSource] = useState(stored);
  const [copy, setCopy] = useState(stored);
  if (source !== stored) {
    setSource(stored);
    setCopy(stored);
  }
  return [source !== stored ? stored : copy, setCopy] as const;
}
