// The page's entry: the store, the toast host and the frame, from the
// outside in, mounted on #root.
import { createRoot } from 'react-dom/client';
import { AppToaster } from './client/AppToaster';
import { App } from './frame/App';
import { StoreProvider } from './store';
import './styles/app.css';
import './styles/results.css';

createRoot(document.getElementById('root')!).render(
  <StoreProvider>
    <AppToaster>
      <App />
    </AppToaster>
  </StoreProvider>,
);
