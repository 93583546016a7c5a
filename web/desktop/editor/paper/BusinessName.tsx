import { useEffect, useRef, useState, type CSSProperties } from "react";
import { useAppStore } from "../../store/useAppStore";

const PLACEHOLDER_COLOUR = "#C0B4A0";

/** The business name on the paper; a click turns it into a field that saves on Enter or leaving. */
export function BusinessName({ name, style }: { name: string; style: CSSProperties }) {
  const { saveSettings } = useAppStore();
  const [editing, setEditing] = useState(false);
  const [buffer, setBuffer] = useState(name);
  const [hovered, setHovered] = useState(false);
  const committed = useRef(false);

  useEffect(() => setBuffer(name), [name]);

  const commit = () => {
    if (committed.current) return; // Enter closes the field, which may also report leaving it
    committed.current = true;
    setEditing(false);
    const trimmed = buffer.trim();
    if (trimmed !== name) saveSettings({ businessName: trimmed });
  };

  if (editing) {
    return (
      <input
        className="inv-field"
        autoFocus
        value={buffer}
        aria-label="Nom de l'entreprise"
        onChange={(event) => setBuffer(event.target.value)}
        onBlur={commit}
        onKeyDown={(event) => {
          if (event.key === "Enter") commit();
        }}
        style={style}
      />
    );
  }
  return (
    <div
      role="button"
      tabIndex={0}
      title="Cliquer pour modifier"
      onClick={() => {
        committed.current = false;
        setBuffer(name);
        setEditing(true);
      }}
      onKeyDown={(event) => {
        if (event.key === "Enter") {
          committed.current = false;
          setEditing(true);
        }
      }}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
      style={{
        ...style,
        cursor: "text",
        ...(name === "" ? { color: PLACEHOLDER_COLOUR } : {}),
        ...(hovered ? { textDecoration: "underline dashed", textUnderlineOffset: 4 } : {}),
      }}
    >
      {name === "" ? "Votre entreprise" : name}
    </div>
  );
}
