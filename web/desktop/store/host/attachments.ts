// Payment-proof images: files under the application-data folder, or data URLs in a browser.
import { getShell } from "./shell";

export interface SavedAttachment {
  path: string;
  previewUrl: string;
  storage: "fs" | "inline";
  name: string;
}

/** The parts of a picked file we use (a browser File has them all). */
export interface PickedFile {
  name: string;
  type?: string;
  arrayBuffer(): Promise<ArrayBuffer>;
}

export const ATTACHMENTS_FOLDER = "attachments";

/** The extension as written when it is a plain short one; anything else could leave the folder. */
export function attachmentExtension(fileName: string): string {
  const dot = fileName.lastIndexOf(".");
  const extension = dot >= 0 ? fileName.slice(dot + 1) : "";
  return /^[A-Za-z0-9]{1,10}$/.test(extension) ? extension : "jpg";
}

/** One character for one: lower case, anything but a-z, 0-9 and "-" becomes "-". */
export function attachmentSubFolder(folderName: string): string {
  const folder = String(folderName ?? "")
    .toLowerCase()
    .replace(/[^a-z0-9-]/gu, "-");
  return folder === "" ? "invoice" : folder;
}

function safeKind(kind: string): string {
  const cleaned = String(kind ?? "").replace(/[^A-Za-z0-9_-]/g, "-");
  return cleaned === "" ? "file" : cleaned;
}

function toBase64(bytes: Uint8Array): string {
  let binary = "";
  const chunk = 0x8000;
  for (let start = 0; start < bytes.length; start += chunk) {
    binary += String.fromCharCode(...bytes.subarray(start, start + chunk));
  }
  return btoa(binary);
}

export async function readFileAsDataUrl(file: PickedFile): Promise<string> {
  const bytes = new Uint8Array(await file.arrayBuffer());
  const mediaType = file.type && file.type !== "" ? file.type : "application/octet-stream";
  return `data:${mediaType};base64,${toBase64(bytes)}`;
}

/** Where the window loads a file stored under the application-data folder; null in a browser. */
export async function storedFileUrl(relativePath: string): Promise<string | null> {
  const shell = getShell();
  if (!shell) return null;
  const absolute = await shell.join(await shell.appDataDir(), ...relativePath.split("/"));
  return shell.fileUrl(absolute);
}

export async function saveAttachmentFile(
  file: PickedFile,
  folderName: string,
  kind: string,
  nowMs: () => number = Date.now,
): Promise<SavedAttachment> {
  const shell = getShell();
  if (!shell) {
    const dataUrl = await readFileAsDataUrl(file);
    return { path: dataUrl, previewUrl: dataUrl, storage: "inline", name: file.name };
  }
  const subFolder = attachmentSubFolder(folderName);
  const fileName = `${safeKind(kind)}-${nowMs()}.${attachmentExtension(file.name)}`;
  const folder = `${ATTACHMENTS_FOLDER}/${subFolder}`;
  const relativePath = `${folder}/${fileName}`;
  await shell.mkdir(folder);
  await shell.writeFile(relativePath, new Uint8Array(await file.arrayBuffer()));
  const absolutePath = await shell.join(await shell.appDataDir(), ATTACHMENTS_FOLDER, subFolder, fileName);
  return { path: relativePath, previewUrl: shell.fileUrl(absolutePath), storage: "fs", name: file.name };
}
