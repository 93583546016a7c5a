// The pairing QR code. Its library is loaded when a code is first shown, not with the window,
// so the start-up script stays small; the box keeps its size meanwhile.
import { lazy, Suspense } from "react";

const QR_SIZE = 172;

const QRCodeSVG = lazy(() => import("qrcode.react").then((module) => ({ default: module.QRCodeSVG })));

export function PairingQrCode({ url }: { url: string }) {
  return (
    <Suspense fallback={<div style={{ width: QR_SIZE, height: QR_SIZE }} />}>
      <QRCodeSVG
        value={url}
        size={QR_SIZE}
        marginSize={4}
        data-pairing-url={url}
        role="img"
        aria-label={`Code QR du compagnon mobile : ${url}`}
      />
    </Suspense>
  );
}
