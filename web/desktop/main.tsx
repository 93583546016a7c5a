import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./config/styles.css";
import { App } from "./screens/shell/App";

const mountPoint = document.getElementById("root");
if (!mountPoint) throw new Error("The page has no #root element");

createRoot(mountPoint).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
