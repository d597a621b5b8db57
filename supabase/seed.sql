-- Sample data for local development only (applied after the migrations by a
-- local run, never pushed to a hosted project): two customers and a member of
-- staff, the published version, the demo car flagged as tuned, one prepared
-- log profile and a diagnosis report in the inbox. The passwords are
-- development samples, written here on purpose; a hosted project has its own
-- accounts.
insert into auth.users (id, email, encrypted_password, email_confirmed_at, raw_app_meta_data, raw_user_meta_data)
values
  ('11111111-1111-4111-8111-111111111111', 'claire@example.com',
   extensions.crypt('claire-demo-1', extensions.gen_salt('bf')), now(),
   '{"provider": "email"}', '{"name": "Claire Martin", "phone": "06 12 34 56 78"}'),
  ('22222222-2222-4222-8222-222222222222', 'marc@example.com',
   extensions.crypt('marc-demo-2', extensions.gen_salt('bf')), now(),
   '{"provider": "email"}', '{"name": "Marc Dubois", "phone": ""}'),
  ('33333333-3333-4333-8333-333333333333', 'atelier@example.com',
   extensions.crypt('atelier-demo-3', extensions.gen_salt('bf')), now(),
   '{"provider": "email", "qem_role": "staff"}', '{"name": "Atelier QEM"}');

insert into public.app_versions (platform, latest, minimum, url, message)
values ('pc', '1.0.0', '1.0.0', null, null)
on conflict (platform) do nothing;

insert into public.qem_vehicles (vin, label, owner_name, tune, note, mode, tuned_at, calibration, flagged_by)
values ('1QEME85DEMO000085', 'Voiture de démonstration', 'Claire Martin', 'E85', 'flex-fuel', 'atelier',
        date '2025-03-07',
        '[{"module": "ECM", "obd": [{"calId": "QEM85DEMO", "cvn": "0A1B2C3D"}]}]',
        '33333333-3333-4333-8333-333333333333');

insert into public.log_profiles (id, user_id, vin, profile)
values ('demo-e85', '11111111-1111-4111-8111-111111111111', '1QEME85DEMO000085',
        '{"id": "qem-demo-e85", "name": "QEM E85 (démo)", "description": "Mélange et richesse",
          "vin": "1QEME85DEMO000085", "channels": ["eth", "rpm", "lambda", "ect"]}');

insert into public.diag_submissions (user_id, vin, path, size, message, bilan)
values ('11111111-1111-4111-8111-111111111111', '1QEME85DEMO000085',
        '11111111-1111-4111-8111-111111111111/QEM_1QEME85DEMO000085_20250307_141500_1741353300000.qemlog',
        48213, 'À-coups à froid au-delà de 70 % d''éthanol.',
        '{"profile": "E85", "durationS": 312, "createdAt": "2025-03-07T14:15:00", "stats": {}, "series": {"t": [], "data": {}}}');
