-- The part of the authentication service's schema that the migrations use:
-- the users (with the metadata the service keeps: app metadata only the
-- service and the shop write, user metadata the user writes at sign-up) and
-- the functions that read the caller's token. The gateway puts the verified
-- claims of the request's token in the setting "request.jwt.claims" (a JSON
-- object) before running the request's statement.
create schema if not exists auth;
grant usage on schema auth to anon, authenticated, service_role;

create table if not exists auth.users (
  id uuid primary key,
  aud text default 'authenticated',
  role text default 'authenticated',
  email text unique,
  encrypted_password text,
  email_confirmed_at timestamptz,
  raw_app_meta_data jsonb not null default '{}'::jsonb,
  raw_user_meta_data jsonb not null default '{}'::jsonb,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
-- Only the service reads its users.
revoke all on auth.users from anon, authenticated;
grant all on auth.users to service_role;

-- The whole claim set of the request, or null outside a request.
create or replace function auth.jwt() returns jsonb
language sql stable
set search_path = ''
as $$
  select nullif(current_setting('request.jwt.claims', true), '')::jsonb
$$;

-- The user of the request's token ("sub"), or null for the public key.
create or replace function auth.uid() returns uuid
language sql stable
set search_path = ''
as $$
  select nullif(auth.jwt() ->> 'sub', '')::uuid
$$;

-- The role the token names ("anon", "authenticated", "service_role").
create or replace function auth.role() returns text
language sql stable
set search_path = ''
as $$
  select auth.jwt() ->> 'role'
$$;

grant execute on function auth.jwt(), auth.uid(), auth.role() to anon, authenticated, service_role;
