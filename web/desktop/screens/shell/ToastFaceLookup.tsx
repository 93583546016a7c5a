import { useEffect, useLayoutEffect, useRef, useState } from "react";

/** After start-up's own work, so that the lookup never holds back the first document shown. */
export const FACE_LOOKUP_DELAY_MS = 1500;

/**
 * The web view looks up the faces of a font list the first time it lays text out in that list.
 * The toasts' list (the toast library's own, a dozen families, most of them absent) costs tens
 * of milliseconds, which held back the first toast of a session. This lays a hidden sample in
 * the toasts' own style out once, a moment after start, and removes it before it is painted.
 */
export function ToastFaceLookup() {
  const [due, setDue] = useState(false);
  const [done, setDone] = useState(false);
  const sample = useRef<HTMLOListElement>(null);

  useEffect(() => {
    const timer = setTimeout(() => setDue(true), FACE_LOOKUP_DELAY_MS);
    return () => clearTimeout(timer);
  }, []);

  useLayoutEffect(() => {
    if (!due || done) return;
    void sample.current?.offsetWidth; // the layout that looks the faces up
    setDone(true);
  }, [due, done]);

  if (!due || done) return null;
  return (
    <ol ref={sample} data-sonner-toaster="" aria-hidden="true" style={{ visibility: "hidden", pointerEvents: "none" }}>
      <li data-sonner-toast="" data-styled="true">
        <div data-title="">Aé</div>
        <div data-description="">Aé</div>
      </li>
    </ol>
  );
}
