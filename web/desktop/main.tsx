import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { PageFrame } from "./config/PageFrame";
import "./config/styles.css";

const mountPoint = document.getElementById("root");
if (!mountPoint) throw new Error("The page has no #root element");

createRoot(mountPoint).render(
  <StrictMode>
    <PageFrame />
  </StrictMode>,
);
