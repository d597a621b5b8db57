-- The shop's data. Every report row carries the account that sent it
-- (user_id) and the installation, version and platform the program adds to
-- every call.

-- One row per account, made with the account (see the trigger below).
-- is_admin marks the shop's staff; no customer can change it (column grants).
create table public.profiles (
  id uuid primary key references auth.users (id) on delete cascade,
  email text,
  name text not null default '',
  phone text not null default '',
  is_admin boolean not null default false,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

-- The version the shop publishes per platform; read before sign-in.
create table public.app_versions (
  platform text primary key,
  latest text not null,
  minimum text not null,
  url text,
  message text,
  updated_at timestamptz not null default now()
);

create table public.installs (
  user_id uuid not null references auth.users (id) on delete cascade,
  install_id text not null,
  os text,
  app_version text,
  platform text,
  first_seen timestamptz not null default now(),
  last_seen timestamptz not null default now(),
  primary key (user_id, install_id)
);

create table public.usage_events (
  id bigint generated always as identity primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  install_id text,
  session_id text,
  app_version text,
  platform text,
  at timestamptz,
  event text not null,
  data jsonb,
  received_at timestamptz not null default now()
);
create index on public.usage_events (user_id, received_at);

create table public.connection_reports (
  id bigint generated always as identity primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  install_id text,
  app_version text,
  platform text,
  ok boolean,
  error text,
  port text,
  adapter_serial text,
  adapter_hw text,
  adapter_name text,
  protocol text,
  vin text,
  duration_ms bigint,
  vehicle jsonb,
  calibration jsonb,
  trace text,
  created_at timestamptz not null default now()
);
create index on public.connection_reports (vin, created_at);
create index on public.connection_reports (user_id, created_at);

create table public.dtc_reports (
  id bigint generated always as identity primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  install_id text,
  app_version text,
  platform text,
  vin text,
  mil boolean,
  stored jsonb,
  pending jsonb,
  permanent jsonb,
  freeze_frame jsonb,
  cleared boolean,
  created_at timestamptz not null default now()
);
create index on public.dtc_reports (user_id, created_at);

create table public.debug_reports (
  id bigint generated always as identity primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  install_id text,
  app_version text,
  platform text,
  kind text,
  content text,
  created_at timestamptz not null default now()
);

-- A driving-diagnosis report: the uploaded log (its object path in the
-- "logs" bucket and size), the customer's message and the log's digest.
create table public.diag_submissions (
  id bigint generated always as identity primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  install_id text,
  app_version text,
  platform text,
  vin text,
  path text,
  size bigint,
  message text,
  bilan jsonb,
  status text not null default 'nouveau' check (status in ('nouveau', 'vu', 'répondu')),
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index on public.diag_submissions (created_at desc);

-- Log profiles the shop prepares: for one customer (user_id), or for every
-- customer (user_id null); vin, when set, names the car it is meant for.
create table public.log_profiles (
  id text primary key,
  user_id uuid references auth.users (id) on delete cascade,
  vin text,
  profile jsonb not null check (jsonb_typeof(profile) = 'object'),
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

-- The cars the shop tuned, with the calibration identities read when flagged
-- (the reference a later reading is compared with).
create table public.qem_vehicles (
  vin text primary key check (char_length(vin) = 17),
  label text,
  owner_name text,
  tune text,
  note text,
  mode text check (mode in ('atelier', 'distance')),
  tuned_at date,
  calibration jsonb,
  flagged_by uuid references auth.users (id) on delete set null,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

-- Calls already stored, by the id the program gives each call: a call sent
-- again (a retry after a lost answer, a kept call replayed) is stored once.
create table private.handled_requests (
  user_id uuid not null references auth.users (id) on delete cascade,
  request_id text not null check (char_length(request_id) between 1 and 100),
  fn text not null,
  received_at timestamptz not null default now(),
  primary key (user_id, request_id)
);

-- Every account gets its profile row, with the name and phone given at
-- sign-up. The user metadata is the user's own: it never makes anyone staff.
create function private.create_profile() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
  insert into public.profiles (id, email, name, phone)
  values (new.id, new.email,
          coalesce(left(new.raw_user_meta_data ->> 'name', 200), ''),
          coalesce(left(new.raw_user_meta_data ->> 'phone', 50), ''))
  on conflict (id) do nothing;
  return new;
end
$$;

create trigger create_profile after insert on auth.users
  for each row execute function private.create_profile();

-- The e-mail follows the account's.
create function private.follow_email() returns trigger
language plpgsql security definer
set search_path = ''
as $$
begin
  update public.profiles set email = new.email, updated_at = now() where id = new.id;
  return new;
end
$$;

create trigger follow_email after update of email on auth.users
  for each row when (old.email is distinct from new.email)
  execute function private.follow_email();
